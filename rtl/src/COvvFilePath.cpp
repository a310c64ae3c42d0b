/*
 * Keeps one path as text and converts it to and from the other forms callers use: file references,
 * specifications, fixed-size path buffers and the parent's path. The text may name an item that
 * does not exist, because existence is not stored but asked of the file system when a method needs
 * it. Conversions that hand out a result report a null target as kOvvInvalid.
 */
#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <Pelta/PeltaFile.h>

#include "FileReference.h"
#include "FileSystemOps.h"

#include <orvel/file_items.h>

#include <cstring>
#include <string>

namespace {

COvvStringData Utf8String(const std::string& text) {
    COvvStringData string;
    string.InitWithUtf8(text.c_str());
    return string;
}

}  // namespace

COvvFilePath::COvvFilePath() = default;
COvvFilePath::COvvFilePath(const COvvFilePath& other) = default;
COvvFilePath::COvvFilePath(const FSRef* ref) { Initialize(ref); }
COvvFilePath::~COvvFilePath() = default;

COvvFilePath& COvvFilePath::operator=(const COvvFilePath& other) {
    m_path = other.m_path;
    return *this;
}

// The text is kept even when no item is there and the answer is kOvvCannotExamine, so GetFullPath
// and GetParent still work for a file yet to be created.
unsigned int COvvFilePath::Initialize(const COvvStringData* path) {
    if (!path) return kOvvInvalid;
    m_path = *path;
    return ovv::ItemExists(m_path.GetPtrUtf8()) ? kOvvSuccess : kOvvCannotExamine;
}

unsigned int COvvFilePath::Initialize(const FSRef* ref) {
    // Cleared first, so that a failure leaves an empty path and not the former one.
    m_path.Clear();
    if (!ref) return kOvvCannotExamine;
    const auto path = ovv::RefMakePath(*ref);
    if (!path) return kOvvCannotExamine;
    m_path = Utf8String(*path);
    return kOvvSuccess;
}

unsigned int COvvFilePath::Initialize(const PeltaFile& file) {
    m_path.Clear();
    const char* text = file;
    if (strnlen(text, PeltaFile::kSize) == PeltaFile::kSize) return kOvvCannotExamine;  // no terminator
    FSRef ref;
    if (ovv::PathMakeRef(text, &ref) != 0) return kOvvCannotExamine;
    // Goes through the reference, so the stored text is the one made from it and not necessarily
    // the text given.
    return Initialize(&ref);
}

void COvvFilePath::Free() { m_path.Clear(); }

// Also true for a path whose item does not exist; a false answer means that the item was there at
// the time of the call.
bool COvvFilePath::IsEmpty() const { return m_path.IsEmpty() || !ovv::ItemExists(m_path.GetPtrUtf8()); }

unsigned int COvvFilePath::GetFSRef(FSRef* ref) const {
    if (!ref) return kOvvInvalid;
    if (m_path.IsEmpty()) return kOvvNotFound;
    return ovv::Ops().MakeRef(m_path.GetPtrUtf8(), ref) == 0 ? kOvvSuccess : kOvvNotFound;
}

unsigned int COvvFilePath::GetFSSpec(FSSpec* spec) const {
    if (!spec) return kOvvInvalid;
    if (m_path.IsEmpty()) return kOvvCannotExamine;
    const auto specification = orvel::specificationOf(m_path.GetPtrUtf8());
    if (!specification) return kOvvCannotExamine;
    FSSpec made{};
    made.vRefNum = specification->volume;
    made.parID = specification->parent;
    // The name is stored with its length in the first byte and no terminator: "ab" becomes 2, 'a',
    // 'b'.
    made.name[0] = static_cast<unsigned char>(specification->name.size());
    std::memcpy(made.name + 1, specification->name.data(), specification->name.size());
    *spec = made;
    return kOvvSuccess;
}

unsigned int COvvFilePath::GetPeltaPath(PeltaFile* file) const {
    if (!file) return kOvvInvalid;
    const char* text = m_path.GetPtrUtf8();
    const std::size_t length = std::strlen(text);
    char* buffer = *file;
    // The terminator needs a place too, so the longest path that fits has kSize - 1 bytes. A
    // longer one empties the buffer instead of being cut short.
    if (length >= PeltaFile::kSize) {
        buffer[0] = '\0';
        return kOvvInvalid;
    }
    std::memcpy(buffer, text, length + 1);
    return kOvvSuccess;
}

unsigned int COvvFilePath::GetFullPath(COvvStringData* path) const {
    if (!path) return kOvvInvalid;
    *path = m_path;
    return kOvvSuccess;
}

// Works on the text: "/a/b/" loses its last slash and gives "/a", "/a" gives "/", while "/" itself
// and a name without a slash have no parent.
unsigned int COvvFilePath::GetParent(COvvFilePath* parent) const {
    if (m_path.IsEmpty()) return kOvvPathEmpty;
    std::string text = m_path.GetPtrUtf8();
    if (text == "/") return kOvvCannotExamine;
    if (text.empty()) return kOvvNotFound;
    if (text.back() == '/') text.pop_back();
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos) return kOvvCannotExamine;
    const std::string parentText = slash == 0 ? "/" : text.substr(0, slash);
    if (!parent) return kOvvInvalid;
    // Set even when the parent does not exist, which only the return code tells. The parent may be
    // this same object, since the text was copied above.
    parent->m_path = Utf8String(parentText);
    return ovv::ItemExists(parentText.c_str()) ? kOvvSuccess : kOvvCannotExamine;
}
