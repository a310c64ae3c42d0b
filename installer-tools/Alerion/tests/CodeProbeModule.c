/* A module that marks its loading: a program that must not load a caller's code (GTK_MODULES) is
 * shown to have loaded it when the file ORVEL_CODE_PROBE_MARK names exists. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void markLoaded(void) {
    const char* mark = getenv("ORVEL_CODE_PROBE_MARK");
    if (mark) close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
}
