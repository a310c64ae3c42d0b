// What a piece of work writes to standard error (the logger echoes the system log there).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "FileText.h"
#include "TempFolder.h"

namespace borrin {

inline std::string StandardErrorOf(const std::function<void()>& work) {
    orvel::test::TempFolder folder{"borrin-log"};
    const auto file = folder / "stderr";
    const int saved = dup(STDERR_FILENO);
    const int target = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(target, STDERR_FILENO);
    close(target);
    work();
    dup2(saved, STDERR_FILENO);
    close(saved);
    return orvel::test::fileText(file);
}

}  // namespace borrin
