// Both record stores behind one interface: writes and deletes go to both, reads take the
// version-2 store first and add the version-1 records it lacks.
#pragma once

#include <string>

#include "CQNARecLib1Functions.h"
#include "CQNARecLib2.h"

namespace QNARecLib2 {

class CQNARecCompatible {
public:
    CQNARecCompatible() = default;
    virtual ~CQNARecCompatible();

    // False when a name does not fit its 32-byte field (it is then left out, never cut: a cut
    // name could be another product's).
    static bool QNARecToCQNARec2(const std::string& group, const QNARec& in, CQNARec2& out);
    static bool CQNARec2ToQNARec(const CQNARec2& in, QNARec& out);

    int Read(const std::string& group, QNARec& record);
    int Write(const std::string& group, QNARec& record);
    int Delete(const std::string& group, const std::string& productName);
    int AllDelete(const std::string& group);
    int GetCount(const std::string& group);
    int GetAllCount();
    int ArrayRead(const std::string& group, int capacity, QNARec* out);
    int AllRead(int capacity, QNARecProduct* out);
    int ReadAppInfo(const std::string& group, const std::string& productName, AppInfo* info);
    int WriteAppInfo(const std::string& group, const std::string& productName, const AppInfo* info);

    CQNARecLib1Functions lib1;
    CQNARecLib2 lib2;
};

// The process's one facade, made on first use (which opens the version-1 library, once) and
// deleted when the library unloads.
CQNARecCompatible& GetQNARecCompatible();

// The text of a fixed field up to its NUL; none when the field holds no NUL.
std::optional<std::string> FieldText(const char* field, size_t size);
// The text up to the first NUL of at most `size` bytes, NUL or not.
std::string CodeText(const char* field, size_t size);

}  // namespace QNARecLib2
