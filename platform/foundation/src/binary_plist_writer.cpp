// bplist00 writer. Equal strings (dictionary keys above all) are stored once.
#include <bit>
#include <map>
#include <vector>

#include "orvel/plist.h"
#include "orvel/text.h"

namespace orvel {
namespace {

class BinaryWriter {
 public:
  std::optional<Data> write(const Value& root, std::string* error) {
    error_ = error;
    count(root);
    ref_size_ = object_count_ < 0x100 ? 1 : object_count_ < 0x10000 ? 2 : 4;
    out_.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    if (!emit(root)) return std::nullopt;
    const std::uint64_t table = out_.size();
    const std::uint64_t largest = offsets_.empty() ? 0 : offsets_.back();
    const size_t offset_size = largest < 0x100 ? 1 : largest < 0x10000 ? 2 : largest < 0x100000000 ? 4 : 8;
    for (auto off : offsets_) put_be(off, offset_size);
    for (int i = 0; i < 6; ++i) out_.push_back(0);
    out_.push_back(static_cast<std::uint8_t>(offset_size));
    out_.push_back(static_cast<std::uint8_t>(ref_size_));
    put_be(offsets_.size(), 8);
    put_be(0, 8);  // the root is always object 0
    put_be(table, 8);
    return std::move(out_);
  }

 private:
  // First pass: how many objects, so the reference size is known up front.
  void count(const Value& v) {
    if (const auto* s = v.as_string()) {
      count_string(*s);
      return;
    }
    ++object_count_;
    if (const auto* a = v.as_array())
      for (const auto& item : *a) count(item);
    if (const auto* d = v.as_dictionary())
      for (const auto& [key, item] : *d) {
        count_string(key);
        count(item);
      }
  }

  void count_string(const std::string& s) {
    if (counted_strings_.emplace(s, 0).second) ++object_count_;
  }

  void put_be(std::uint64_t v, size_t n) {
    for (size_t i = n; i-- > 0;) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }

  void put_marker_and_length(std::uint8_t kind, std::uint64_t length) {
    if (length < 15) {
      out_.push_back(static_cast<std::uint8_t>(kind << 4 | length));
      return;
    }
    out_.push_back(static_cast<std::uint8_t>(kind << 4 | 0x0F));
    put_integer(Integer::from_unsigned(length));
  }

  void put_integer(Integer i) {
    const std::uint64_t v = i.bits();
    if (i.is_big_unsigned()) {
      out_.push_back(0x14);  // 128-bit: high half zero
      put_be(0, 8);
      put_be(v, 8);
    } else if (i.is_negative() || v > 0xFFFFFFFF) {
      out_.push_back(0x13);
      put_be(v, 8);
    } else if (v > 0xFFFF) {
      out_.push_back(0x12);
      put_be(v, 4);
    } else if (v > 0xFF) {
      out_.push_back(0x11);
      put_be(v, 2);
    } else {
      out_.push_back(0x10);
      put_be(v, 1);
    }
  }

  // Starts a new object and returns its reference.
  std::uint64_t begin_object() {
    offsets_.push_back(out_.size());
    return offsets_.size() - 1;
  }

  std::optional<std::uint64_t> emit_string(const std::string& s) {
    if (const auto it = string_refs_.find(s); it != string_refs_.end()) return it->second;
    std::string why;
    const auto units = text::utf8_to_utf16(s, &why);
    if (!units) {
      if (error_) *error_ = "string is not valid UTF-8: " + why;
      return std::nullopt;
    }
    const std::uint64_t ref = begin_object();
    string_refs_.emplace(s, ref);
    const bool ascii = units->size() == s.size();
    if (ascii) {
      put_marker_and_length(0x5, s.size());
      out_.insert(out_.end(), s.begin(), s.end());
    } else {
      put_marker_and_length(0x6, units->size());
      for (char16_t u : *units) put_be(u, 2);
    }
    return ref;
  }

  // Containers write their own object first, then their members, and patch
  // the member references in afterwards.
  bool emit(const Value& v) { return emit_ref(v).has_value(); }

  std::optional<std::uint64_t> emit_ref(const Value& v) {
    if (const auto* s = v.as_string()) return emit_string(*s);
    const std::uint64_t ref = begin_object();
    switch (v.kind()) {
      case Value::Kind::Integer:
        put_integer(*v.as_integer());
        break;
      case Value::Kind::Real:
        out_.push_back(0x23);
        put_be(std::bit_cast<std::uint64_t>(*v.as_real()), 8);
        break;
      case Value::Kind::Boolean:
        out_.push_back(*v.as_bool() ? 0x09 : 0x08);
        break;
      case Value::Kind::Date:
        out_.push_back(0x33);
        put_be(std::bit_cast<std::uint64_t>(v.as_date()->seconds_since_2001), 8);
        break;
      case Value::Kind::Data:
        put_marker_and_length(0x4, v.as_data()->size());
        out_.insert(out_.end(), v.as_data()->begin(), v.as_data()->end());
        break;
      case Value::Kind::Array: {
        const auto& a = *v.as_array();
        put_marker_and_length(0xA, a.size());
        const size_t slots = reserve_refs(a.size());
        for (size_t i = 0; i < a.size(); ++i) {
          const auto r = emit_ref(a[i]);
          if (!r) return std::nullopt;
          patch_ref(slots + i * ref_size_, *r);
        }
        break;
      }
      case Value::Kind::Dictionary: {
        const auto& d = *v.as_dictionary();
        put_marker_and_length(0xD, d.size());
        const size_t slots = reserve_refs(d.size() * 2);
        size_t i = 0;
        for (const auto& [key, item] : d) {
          const auto k = emit_string(key);
          const auto r = k ? emit_ref(item) : std::nullopt;
          if (!r) return std::nullopt;
          patch_ref(slots + i * ref_size_, *k);
          patch_ref(slots + (d.size() + i) * ref_size_, *r);
          ++i;
        }
        break;
      }
      case Value::Kind::String:
        break;
    }
    return ref;
  }

  size_t reserve_refs(size_t n) {
    const size_t at = out_.size();
    out_.resize(at + n * ref_size_);
    return at;
  }

  void patch_ref(size_t at, std::uint64_t ref) {
    for (size_t i = 0; i < ref_size_; ++i)
      out_[at + i] = static_cast<std::uint8_t>(ref >> (8 * (ref_size_ - 1 - i)));
  }

  std::string* error_ = nullptr;
  Data out_;
  std::vector<std::uint64_t> offsets_;
  std::map<std::string, int, std::less<>> counted_strings_;
  std::map<std::string, std::uint64_t, std::less<>> string_refs_;
  std::uint64_t object_count_ = 0;
  size_t ref_size_ = 1;
};

}  // namespace

std::optional<Data> write_binary_plist(const Value& value, std::string* error) {
  return BinaryWriter().write(value, error);
}

}  // namespace orvel
