/*
 * Reads and writes a host entry, 16 identifier bytes followed by a name, and converts the
 * identifier to and from braced hexadecimal text. The text shows the first three groups with their
 * bytes reversed; both conversions use one order table and so undo each other. This computer's own
 * identifier is asked of the Ptpsock transport as text.
 */
#include "Adapter/HostEntry.h"

#include "Adapter/AppUtilities.h"
#include "Ptpsock/TransportLoader.h"

namespace lumetra {
namespace {

// Where each text digit pair comes from in the byte form.
constexpr int kTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

int hexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

}  // namespace

bool HostEntry::read(ByteReader& reader) {
    // Cleared first, so a read that fails on the identifier leaves no former name.
    name.clear();
    std::string bytes;
    if (!reader.readBytes(16, bytes)) return false;
    for (size_t i = 0; i < 16; ++i) identifier[i] = static_cast<uint8_t>(bytes[i]);
    return readPtpString(reader, name);
}

uint8_t* HostEntry::write(uint8_t* p) const {
    for (uint8_t b : identifier) p = writeU8(p, b);
    return writePtpString(p, name);
}

std::wstring guidToText(const Guid& guid) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text = L"{";
    for (int i = 0; i < 16; ++i) {
        // The dashes make groups of 8, 4, 4, 4 and 12 digits. Identifier bytes 00 01 02 03 at the
        // start are shown as "03020100".
        if (i == 4 || i == 6 || i == 8 || i == 10) text += L'-';
        const uint8_t b = guid[kTextOrder[i]];
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text + L"}";
}

bool guidFromText(std::wstring_view text, Guid& guid) {
    Guid textOrder{};
    int found = 0;
    // Braces and dashes are skipped wherever they stand, and whatever follows the 32nd digit is
    // ignored.
    for (wchar_t c : text) {
        if (found == 32) break;
        if (c == L'{' || c == L'}' || c == L'-') continue;
        const int value = hexValue(c);
        if (value < 0) return false;
        // The first digit of a pair moves up when the second comes: "A5" goes from 0x0A to 0xA5.
        textOrder[found / 2] = static_cast<uint8_t>(textOrder[found / 2] << 4 | value);
        ++found;
    }
    if (found < 32) return false;
    // `guid` is written only once all 32 digits are found, so a failure leaves it unchanged.
    for (int i = 0; i < 16; ++i) guid[kTextOrder[i]] = textOrder[i];
    return true;
}

bool hostGuid(Guid& guid, const std::filesystem::path& applicationFolder) {
    PtpiTransport* transport = nullptr;
    const std::string path = (applicationFolder / "Ptpsock.framework").string();
    if (loadTransportFramework(path.c_str(), &transport) != 0 || transport == nullptr) return false;
    const wchar_t* text = nullptr;
    Guid read{};
    const bool ok =
        transport->vtbl->GetGuid(transport, &text) == 0 && text != nullptr && guidFromText(text, read);
    // The text belongs to the transport: it is read before the transport goes.
    transport->vtbl->Release(transport);
    if (ok) guid = read;
    return ok;
}

bool hostGuid(Guid& guid) { return hostGuid(guid, applicationFolder()); }

}  // namespace lumetra
