// bplist00 reader. Every offset, count and reference of the file is checked
// before use; nesting depth, reference cycles and the size of the decoded tree
// (objects may be shared, so a small file can describe a huge tree) are capped.
#include <bit>
#include <cstring>
#include <vector>

#include "orvel/plist.h"
#include "orvel/text.h"

namespace orvel {
namespace {

// The magic "bplist00" fills the header, so no valid object offset is below 8.
constexpr size_t header_size = 8;
constexpr size_t trailer_size = 32;

// Decodes one document per instance. read() checks the trailer and sets the limits, then
// readObject() follows a reference through the offset table and readAt() picks a decoder by
// marker; arrays and dictionaries call readObject() again for their members. A failure travels up
// as null, with its message in error.
class BinaryReader {
 public:
  explicit BinaryReader(std::span<const std::uint8_t> b) : bytes_(b) {}

  std::optional<Value> read() {
    // A header, a trailer and at least one more byte make 41 bytes; anything shorter would let the
    // trailer reads below run outside the buffer.
    if (bytes_.size() < header_size + trailer_size + 1) return failure("binary property list too short");
    if (std::memcmp(bytes_.data(), "bplist00", header_size) != 0) return failure("not a bplist00 document");
    // The trailer is the last 32 bytes: the two sizes sit at 6 and 7, followed by three 8-byte
    // big-endian numbers.
    const size_t t = bytes_.size() - trailer_size;
    offset_size_ = bytes_[t + 6];
    ref_size_ = bytes_[t + 7];
    const std::uint64_t count = be(t + 8, 8);
    const std::uint64_t top = be(t + 16, 8);
    const std::uint64_t table = be(t + 24, 8);
    if (offset_size_ < 1 || offset_size_ > 8 || ref_size_ < 1 || ref_size_ > 8)
      return failure("bad offset or reference size in trailer");
    if (count == 0 || top >= count) return failure("bad object count or top object in trailer");
    // Testing table > t first keeps t - table from wrapping, and dividing avoids an overflow that
    // count * offset_size_ could have. With t = 68, a table at 58 and 1-byte offsets, at most 10
    // objects are accepted.
    if (table < header_size || table > t || count > (t - table) / offset_size_)
      return failure("offset table outside the file");
    object_count_ = count;
    table_ = table;
    // Shared objects may be expanded many times, but never beyond a budget
    // proportional to the file.
    node_budget_ = 100'000 + count * 16;
    // 64 MiB plus 16 times the file size, charged for each decoded copy of a string or data
    // object, so a shared one counts every time it is reached.
    byte_budget_ = (64u << 20) + bytes_.size() * 16;
    in_progress_.assign(count, false);
    // The root has depth 1, the same start as in the writer's count(), so both apply
    // plist_max_depth alike.
    return readObject(top, 1);
  }

  std::string error;

 private:
  std::optional<Value> failure(std::string message) {
    // The first message is kept, as it names the innermost cause.
    if (error.empty()) error = std::move(message);
    return std::nullopt;
  }

  // Big-endian, so bytes 01 02 give 258. It checks no bounds: callers must have verified the
  // range, and n may be at most 8 or the high bytes are shifted out.
  std::uint64_t be(size_t at, size_t n) const {
    std::uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | bytes_[at + i];
    return v;
  }

  // Objects lie between the header and the offset table.
  bool inObjects(std::uint64_t at, std::uint64_t n) const {
    // Comparing n with what is left, instead of adding at + n, cannot overflow for a huge n. at ==
    // table_ passes with n == 0, which an empty container whose marker is the last object byte
    // needs.
    return at >= header_size && at <= table_ && n <= table_ - at;
  }

  std::optional<Value> readObject(std::uint64_t ref, int depth) {
    if (ref >= object_count_) return failure("object reference " + std::to_string(ref) + " out of range");
    if (depth > plist_max_depth) return failure("nesting deeper than " + std::to_string(plist_max_depth));
    // Only an object still being decoded further up the call chain counts as a cycle.
    if (in_progress_[ref]) return failure("object " + std::to_string(ref) + " contains itself");
    if (node_budget_ == 0) return failure("too many objects after expanding shared references");
    --node_budget_;
    // ref < object_count_ and the table check in read() keep this entry inside the file.
    const std::uint64_t at = be(table_ + ref * offset_size_, offset_size_);
    // Guarantees the marker byte, which readAt() then reads without a check of its own.
    if (!inObjects(at, 1)) return failure("object offset " + std::to_string(at) + " outside the object area");
    in_progress_[ref] = true;
    auto v = readAt(at, depth);
    // Cleared again so that a second, separate reference to the same object is accepted as
    // sharing.
    in_progress_[ref] = false;
    return v;
  }

  // The count of a container or string: the low nibble, or an integer object after the marker.
  bool readLength(std::uint64_t& at, std::uint8_t marker, std::uint64_t& length) {
    length = marker & 0x0F;
    ++at;
    if (length != 0x0F) return true;
    // The length must be an integer object of 1, 2, 4 or 8 bytes, so that be() can hold it.
    if (!inObjects(at, 1) || (bytes_[at] & 0xF0) != 0x10 || (bytes_[at] & 0x0F) > 3) {
      failure("bad length field");
      return false;
    }
    const size_t n = size_t{1} << (bytes_[at] & 0x0F);
    if (!inObjects(at + 1, n)) {
      failure("length field outside the object area");
      return false;
    }
    length = be(at + 1, n);
    at += 1 + n;
    return true;
  }

  bool spendBytes(std::uint64_t n) {
    // Compared before subtracting, since the unsigned budget would wrap round to a huge value.
    if (n > byte_budget_) {
      failure("decoded strings and data too large");
      return false;
    }
    byte_budget_ -= n;
    return true;
  }

  std::optional<Value> readAt(std::uint64_t at, int depth) {
    const std::uint8_t marker = bytes_[at];
    const int nibble = marker & 0x0F;
    switch (marker >> 4) {
      case 0x0:
        // The other markers of this group, 0x00 included, are refused.
        if (marker == 0x08 || marker == 0x09) return Value(marker == 0x09);
        return failure("unsupported object marker " + std::to_string(marker));
      case 0x1:
        return readInteger(at, nibble);
      case 0x2: {
        // The nibble is a power of two: 2 means a 4-byte float, 3 an 8-byte double.
        if (nibble != 2 && nibble != 3) return failure("bad real size");
        const size_t n = size_t{1} << nibble;
        if (!inObjects(at + 1, n)) return failure("real outside the object area");
        if (n == 4)
          return Value(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(be(at + 1, 4)))));
        return Value(std::bit_cast<double>(be(at + 1, 8)));
      }
      case 0x3:
        // Dates have one form only, marker 0x33 and a big-endian double.
        if (marker != 0x33 || !inObjects(at + 1, 8)) return failure("bad date");
        return Value(Date{std::bit_cast<double>(be(at + 1, 8))});
      case 0x4:
      case 0x5:
      case 0x6:
        return readBytes(at, marker);
      case 0xA:
        return readArray(at, marker, depth);
      case 0xD:
        return readDict(at, marker, depth);
      default:
        return failure("unsupported object marker " + std::to_string(marker));
    }
  }

  // Sizes are powers of two up to 2^4 = 16 bytes.
  std::optional<Value> readInteger(std::uint64_t at, int nibble) {
    if (nibble > 4) return failure("bad integer size");
    const size_t n = size_t{1} << nibble;
    if (!inObjects(at + 1, n)) return failure("integer outside the object area");
    if (n == 16) {
      // 128-bit form: only values that fit 64 bits (signed or unsigned) are kept.
      const std::uint64_t high = be(at + 1, 8), low = be(at + 9, 8);
      if (high == 0) return Value(Integer::fromUnsigned(low));
      // A high half of all ones is the sign extension of a negative number, so the low half must
      // be negative too for the value to fit.
      if (high == ~std::uint64_t{0} && static_cast<std::int64_t>(low) < 0)
        return Value(Integer(static_cast<std::int64_t>(low)));
      return failure("integer beyond 64 bits");
    }
    const std::uint64_t v = be(at + 1, n);
    // Eight-byte integers are signed; shorter ones are unsigned.
    return n == 8 ? Value(Integer(static_cast<std::int64_t>(v))) : Value(Integer::fromUnsigned(v));
  }

  std::optional<Value> readBytes(std::uint64_t at, std::uint8_t marker) {
    std::uint64_t length;
    if (!readLength(at, marker, length)) return std::nullopt;
    const unsigned kind = marker >> 4;
    // For kind 6 the length counts UTF-16 units of two bytes; for data and single-byte strings it
    // counts bytes.
    const std::uint64_t unit = kind == 0x6 ? 2 : 1;
    // The division comes first so that length * unit cannot overflow in the second test.
    if (length > table_ / unit || !inObjects(at, length * unit))
      return failure("string or data outside the object area");
    // Charged before the copy is made, so an exhausted budget costs no memory.
    if (!spendBytes(length * unit)) return std::nullopt;
    const auto span = bytes_.subspan(at, length * unit);
    if (kind == 0x4) return Value(Data(span.begin(), span.end()));
    if (kind == 0x5) {
      // Single-byte strings: bytes above 0x7F are taken as Latin-1.
      std::string s;
      for (std::uint8_t b : span) {
        if (b < 0x80) {
          s += static_cast<char>(b);
        } else {
          // Two UTF-8 bytes hold any value from 0x80 to 0xFF: 0xE9 becomes 0xC3 0xA9.
          s += static_cast<char>(0xC0 | b >> 6);
          s += static_cast<char>(0x80 | (b & 0x3F));
        }
      }
      return Value(std::move(s));
    }
    std::string why;
    auto units = text::utf16UnitsFromBytes(span, text::ByteOrder::Big, &why);
    auto s = units ? text::utf16ToUtf8(*units, &why) : std::nullopt;
    if (!s) return failure("bad UTF-16 string: " + why);
    return Value(std::move(*s));
  }

  bool readRefs(std::uint64_t at, std::uint64_t n, std::vector<std::uint64_t>& refs) {
    // Bounds n before the multiplication and before resize(), so a forged count cannot ask for
    // more memory than the file's own size justifies.
    if (n > table_ / ref_size_ || !inObjects(at, n * ref_size_)) {
      failure("container references outside the object area");
      return false;
    }
    refs.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) refs[i] = be(at + i * ref_size_, ref_size_);
    return true;
  }

  std::optional<Value> readArray(std::uint64_t at, std::uint8_t marker, int depth) {
    std::uint64_t n;
    std::vector<std::uint64_t> refs;
    if (!readLength(at, marker, n) || !readRefs(at, n, refs)) return std::nullopt;
    Value::Array items;
    items.reserve(refs.size());
    for (auto ref : refs) {
      auto v = readObject(ref, depth + 1);
      if (!v) return std::nullopt;
      items.push_back(std::move(*v));
    }
    return Value(std::move(items));
  }

  std::optional<Value> readDict(std::uint64_t at, std::uint8_t marker, int depth) {
    std::uint64_t n;
    std::vector<std::uint64_t> refs;
    // The n key references come first, then the n value references, so entry i pairs refs[i] with
    // refs[n + i].
    if (!readLength(at, marker, n) || n > table_ / 2 || !readRefs(at, n * 2, refs)) return std::nullopt;
    Value::Dictionary dict;
    for (std::uint64_t i = 0; i < n; ++i) {
      auto key = readObject(refs[i], depth + 1);
      if (!key) return std::nullopt;
      if (!key->asString()) return failure("dictionary key is not a string");
      auto v = readObject(refs[n + i], depth + 1);
      if (!v) return std::nullopt;
      // When a key occurs twice, the later entry wins.
      dict.insert_or_assign(std::move(*key->asString()), std::move(*v));
    }
    return Value(std::move(dict));
  }

  // A view only: the caller's buffer must outlive the reader.
  std::span<const std::uint8_t> bytes_;
  size_t offset_size_ = 0, ref_size_ = 0;
  std::uint64_t object_count_ = 0, table_ = 0;
  std::uint64_t node_budget_ = 0, byte_budget_ = 0;
  // One flag per object, set while readObject() is decoding it.
  std::vector<bool> in_progress_;
};

}  // namespace

// The format is set to Binary on failure as well, so a caller can tell which reader refused the
// bytes.
PlistResult readBinaryPlist(std::span<const std::uint8_t> bytes) {
  PlistResult result;
  result.format = PlistFormat::Binary;
  BinaryReader reader(bytes);
  result.value = reader.read();
  if (!result.value) result.error = "binary property list: " + reader.error;
  return result;
}

}  // namespace orvel
