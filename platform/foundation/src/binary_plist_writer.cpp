// bplist00 writer. Equal strings (dictionary keys above all) are stored once.
#include <bit>
#include <map>
#include <string>
#include <vector>

#include "orvel/plist.h"
#include "orvel/text.h"

namespace orvel {
namespace {

// Writes one value in two passes. count() finds the number of objects, which fixes the reference
// width; emit() then appends the objects to out_ and notes where each starts in offsets_. The
// offset table and the trailer follow. Both passes must treat equal strings alike, or references
// could outgrow the width chosen.
class BinaryWriter {
 public:
  std::optional<Data> write(const Value& root, std::string* error) {
    error_ = error;
    // What the reader would refuse is not written.
    if (!count(root, 1)) {
      if (error_) *error_ = "nesting deeper than " + std::to_string(plist_max_depth);
      return std::nullopt;
    }
    // With 255 objects a reference takes one byte, with 256 it takes two. The width must be
    // settled before emit(), because reserveRefs() leaves room by it.
    ref_size_ = object_count_ < 0x100 ? 1 : object_count_ < 0x10000 ? 2 : 4;
    out_.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    if (!emit(root)) return std::nullopt;
    const std::uint64_t table = out_.size();
    // out_ only grows while objects are begun, so the last offset is the largest.
    const std::uint64_t largest = offsets_.empty() ? 0 : offsets_.back();
    const size_t offset_size = largest < 0x100 ? 1 : largest < 0x10000 ? 2 : largest < 0x100000000 ? 4 : 8;
    for (auto off : offsets_) putBe(off, offset_size);
    // Six zero bytes, two size bytes and three 8-byte numbers make the 32 bytes of the trailer.
    for (int i = 0; i < 6; ++i) out_.push_back(0);
    out_.push_back(static_cast<std::uint8_t>(offset_size));
    out_.push_back(static_cast<std::uint8_t>(ref_size_));
    putBe(offsets_.size(), 8);
    putBe(0, 8);  // the root is always object 0
    putBe(table, 8);
    return std::move(out_);
  }

 private:
  // First pass: how many objects, so the reference size is known up front;
  // false when the value nests deeper than a reader takes.
  bool count(const Value& v, int depth) {
    if (depth > plist_max_depth) return false;
    if (const auto* s = v.asString()) {
      countString(*s);
      return true;
    }
    // Every value other than a string counts at each occurrence, as emitRef() begins a new object
    // for it each time.
    ++object_count_;
    if (const auto* a = v.asArray())
      for (const auto& item : *a)
        if (!count(item, depth + 1)) return false;
    if (const auto* d = v.asDictionary())
      for (const auto& [key, item] : *d) {
        countString(key);
        if (!count(item, depth + 1)) return false;
      }
    return true;
  }

  void countString(const std::string& s) {
    // emplace() reports true only for a string not met before, be it a key or a value.
    if (counted_strings_.emplace(s, 0).second) ++object_count_;
  }

  void putBe(std::uint64_t v, size_t n) {
    for (size_t i = n; i-- > 0;) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }

  void putMarkerAndLength(std::uint8_t kind, std::uint64_t length) {
    // The nibble 15 announces a separate length, so 15 itself needs the long form. A string of 3
    // bytes starts with 0x53, one of 20 with 0x5F 0x10 0x14.
    if (length < 15) {
      out_.push_back(static_cast<std::uint8_t>(kind << 4 | length));
      return;
    }
    out_.push_back(static_cast<std::uint8_t>(kind << 4 | 0x0F));
    putInteger(Integer::fromUnsigned(length));
  }

  // Picks the shortest form that reads back unchanged. Forms under eight bytes are read as
  // unsigned, so a negative number takes all eight: 200 becomes 0x10 0xC8, while -1 becomes 0x13
  // and eight 0xFF bytes.
  void putInteger(Integer i) {
    const std::uint64_t v = i.bits();
    if (i.isBigUnsigned()) {
      out_.push_back(0x14);  // 128-bit: high half zero
      putBe(0, 8);
      putBe(v, 8);
    } else if (i.isNegative() || v > 0xFFFFFFFF) {
      out_.push_back(0x13);
      putBe(v, 8);
    } else if (v > 0xFFFF) {
      out_.push_back(0x12);
      putBe(v, 4);
    } else if (v > 0xFF) {
      out_.push_back(0x11);
      putBe(v, 2);
    } else {
      out_.push_back(0x10);
      putBe(v, 1);
    }
  }

  // Starts a new object and returns its reference.
  std::uint64_t beginObject() {
    offsets_.push_back(out_.size());
    return offsets_.size() - 1;
  }

  std::optional<std::uint64_t> emitString(const std::string& s) {
    if (const auto it = string_refs_.find(s); it != string_refs_.end()) return it->second;
    std::string why;
    // Converted before beginObject(), so an invalid string leaves no offset without an object
    // behind it.
    const auto units = text::utf8ToUtf16(s, &why);
    if (!units) {
      if (error_) *error_ = "string is not valid UTF-8: " + why;
      return std::nullopt;
    }
    const std::uint64_t ref = beginObject();
    string_refs_.emplace(s, ref);
    // In valid UTF-8 only ASCII has as many UTF-16 units as bytes: "é" has two bytes and one unit,
    // a character beyond U+FFFF four bytes and two units.
    const bool ascii = units->size() == s.size();
    if (ascii) {
      putMarkerAndLength(0x5, s.size());
      out_.insert(out_.end(), s.begin(), s.end());
    } else {
      // The length counts units, not bytes.
      putMarkerAndLength(0x6, units->size());
      for (char16_t u : *units) putBe(u, 2);
    }
    return ref;
  }

  // Containers write their own object first, then their members, and patch
  // the member references in afterwards.
  bool emit(const Value& v) { return emitRef(v).has_value(); }

  // The reference is taken before any member is written, which makes the root object 0 and puts a
  // container ahead of its contents.
  std::optional<std::uint64_t> emitRef(const Value& v) {
    if (const auto* s = v.asString()) return emitString(*s);
    const std::uint64_t ref = beginObject();
    switch (v.kind()) {
      case Value::Kind::Integer:
        putInteger(*v.asInteger());
        break;
      case Value::Kind::Real:
        out_.push_back(0x23);
        putBe(std::bit_cast<std::uint64_t>(*v.asReal()), 8);
        break;
      case Value::Kind::Boolean:
        out_.push_back(*v.asBool() ? 0x09 : 0x08);
        break;
      case Value::Kind::Date:
        out_.push_back(0x33);
        putBe(std::bit_cast<std::uint64_t>(v.asDate()->seconds_since_2001), 8);
        break;
      case Value::Kind::Data:
        putMarkerAndLength(0x4, v.asData()->size());
        out_.insert(out_.end(), v.asData()->begin(), v.asData()->end());
        break;
      case Value::Kind::Array: {
        const auto& a = *v.asArray();
        putMarkerAndLength(0xA, a.size());
        // An offset rather than a pointer, because writing the members may reallocate out_.
        const size_t slots = reserveRefs(a.size());
        for (size_t i = 0; i < a.size(); ++i) {
          const auto r = emitRef(a[i]);
          if (!r) return std::nullopt;
          patchRef(slots + i * ref_size_, *r);
        }
        break;
      }
      case Value::Kind::Dictionary: {
        const auto& d = *v.asDictionary();
        putMarkerAndLength(0xD, d.size());
        const size_t slots = reserveRefs(d.size() * 2);
        size_t i = 0;
        for (const auto& [key, item] : d) {
          const auto k = emitString(key);
          const auto r = k ? emitRef(item) : std::nullopt;
          if (!r) return std::nullopt;
          patchRef(slots + i * ref_size_, *k);
          // Values follow all the keys. With three entries and 2-byte references, entry 1 has its
          // key at slots + 2 and its value at slots + 8.
          patchRef(slots + (d.size() + i) * ref_size_, *r);
          ++i;
        }
        break;
      }
      // Strings have returned through emitString() above; the case only completes the switch.
      case Value::Kind::String:
        break;
    }
    return ref;
  }

  size_t reserveRefs(size_t n) {
    const size_t at = out_.size();
    out_.resize(at + n * ref_size_);
    return at;
  }

  void patchRef(size_t at, std::uint64_t ref) {
    // Big-endian like putBe(), but overwriting bytes already reserved: 0x0102 in two bytes is
    // stored as 01 02.
    for (size_t i = 0; i < ref_size_; ++i)
      out_[at + i] = static_cast<std::uint8_t>(ref >> (8 * (ref_size_ - 1 - i)));
  }

  // Belongs to the caller and may be null, so it is tested before each message is stored.
  std::string* error_ = nullptr;
  Data out_;
  std::vector<std::uint64_t> offsets_;
  std::map<std::string, int, std::less<>> counted_strings_;
  // Strings already written, with their references, which later equal strings reuse.
  std::map<std::string, std::uint64_t, std::less<>> string_refs_;
  std::uint64_t object_count_ = 0;
  size_t ref_size_ = 1;
};

}  // namespace

// A fresh writer for each call, since its tables and counters are not reset between writes.
std::optional<Data> writeBinaryPlist(const Value& value, std::string* error) {
  return BinaryWriter().write(value, error);
}

}  // namespace orvel
