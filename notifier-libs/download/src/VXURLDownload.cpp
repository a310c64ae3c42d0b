#include "VXURLDownload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "FileNames.h"
#include "Kondra/Kondra.h"
#include "orvel/paths.h"
#include "orvel/write_all.h"

namespace kondra {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxNumberedName = 1000;
bool IsFolderAt(int folder, const std::string& name) {
    struct stat st;
    return ::fstatat(folder, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// The path naming an open file of this process, through which an unnamed file is given a name.
std::string ProcessFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Only where the process's open files can be named through /proc is a file made without a name:
// elsewhere a finished one could never be given one (unless the kernel links the descriptor
// itself, which older kernels allow only the privileged).
bool UnnamedFilesNameable() {
    static const bool nameable = ::access("/proc/self/fd", X_OK) == 0;
    return nameable;
}

// Whether the kernel links an unnamed file by its descriptor alone (since Linux 6.10 for the
// file's own opener, before only with CAP_DAC_READ_SEARCH): a link through /proc costs a lookup
// of the process's folder of descriptors each time. Learned at the first file it refuses.
std::atomic<bool> g_linksByDescriptor{true};

// Names the unnamed file `fd` as `name` in `folder`; 0 or the error.
int LinkByDescriptor(int fd, int folder, const std::string& name) {
    if (g_linksByDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT) return errno;
    }
    if (::linkat(AT_FDCWD, ProcessFdPath(fd).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return errno;
    // The same file linked through /proc: it was the kernel that refused the descriptor alone.
    g_linksByDescriptor.store(false, std::memory_order_relaxed);
    return 0;
}

// The folder's descriptor, so that the file is made and opened right in it.
orvel::UniqueFd OpenFolder(const std::string& folder) {
    return orvel::UniqueFd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Base name and extension the way the numbered names split them; a leading dot is no extension.
std::pair<std::string, std::string> SplitExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, ""};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// The fallback folder of downloads nobody placed: the user's own temporary folder.
std::string FallbackFolder() {
    const auto folders = orvel::paths::userFolders(::geteuid());
    fs::path folder = folders ? folders->temporary : fs::temp_directory_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder.string();
}

}  // namespace

VXURLDownload::VXURLDownload(orvel::RunLoop& loop, HttpRequest request, VXURLDownloadDelegate* delegate)
    : m_delegate(delegate), m_request(request) {
    m_connection = HttpConnection::Start(loop, std::move(request), *this);
    if (m_delegate) m_delegate->URLDownloadDidBegin(*this);
}

VXURLDownload::~VXURLDownload() {
    m_delegate = nullptr;
    // Only a download released unfinished cancels: a finished one's file may be someone's by now.
    if (m_connection) Cancel();
}

void VXURLDownload::Cancel() {
    if (m_connection) {
        m_connection->Cancel();
        m_connection.reset();
    }
    CloseFile();
    if (m_deletesFileUponFailure) DeleteDestinationFile();
}

void VXURLDownload::SetDestination(std::optional<std::string> path, bool allowOverwrite) {
    m_destination = std::move(path);
    m_allowOverwrite = allowOverwrite;
}

std::optional<HttpRequest> VXURLDownload::willSendRequest(HttpRequest request, const HttpResponse* redirect) {
    if (!m_delegate) return request;
    std::optional<HttpRequest> answer =
        m_delegate->URLDownloadWillSendRequest(*this, std::move(request), redirect);
    if (answer && m_connection) m_request = *answer;  // the delegate may have cancelled meanwhile
    return answer;
}

void VXURLDownload::didReceiveResponse(const HttpResponse& response) {
    m_response = response;
    if (!m_destination) m_resumeMode = false;
    if (!m_resumeMode) {
        if (m_delegate) m_delegate->URLDownloadDidReceiveResponse(*this, response);
        return;
    }
    const std::uint64_t length = ContentLengthOfDestination();
    const std::string* header = response.header("Content-Range");
    const auto range = header ? ParseContentRange(*header) : std::nullopt;
    const auto bodyLength = response.expectedContentLength();
    // Only the rest itself continues the file: from its end to the last byte, the body as long.
    if (response.status == 206 && range && range->first == length && range->total &&
        range->last + 1 == *range->total && (!bodyLength || *bodyLength == range->last - range->first + 1)) {
        if (m_delegate) m_delegate->URLDownloadWillResumeWithResponse(*this, response, length);
        return;
    }
    if (response.status == 200) {
        // The whole resource came instead of the rest: it rewrites the file from its start.
        m_resumeMode = false;
        m_allowOverwrite = true;
        if (m_delegate) m_delegate->URLDownloadDidReceiveResponse(*this, response);
        return;
    }
    // Any other answer says nothing about the partial file: it cannot be continued.
    m_deletesFileUponFailure = true;
    FailAfterCancel(KDR_ERROR_BAD_SERVER_RESPONSE);
}

void VXURLDownload::didReceiveData(std::string_view data) {
    if (data.empty()) return;
    int error = 0;
    const std::uint64_t written = WriteData(data, &error);
    if (error != 0) {
        FailAfterCancel(error);
        return;
    }
    if (m_delegate) m_delegate->URLDownloadDidReceiveDataOfLength(*this, written);
}

void VXURLDownload::didFinishLoading() {
    m_connection.reset();
    m_response.reset();
    if (!m_fileUnnamed) CloseFile();  // an unnamed file waits, open, for its name
    if (m_delegate) m_delegate->URLDownloadDidFinish(*this);
}

void VXURLDownload::didFail(int code) {
    m_deadlinePassed = m_connection && m_connection->DeadlinePassed();
    m_connection.reset();
    m_response.reset();
    CloseFile();
    if (m_deletesFileUponFailure) DeleteDestinationFile();
    if (m_delegate) m_delegate->URLDownloadDidFailWithError(*this, code);
}

void VXURLDownload::FailAfterCancel(int code) {
    Cancel();
    if (m_delegate) m_delegate->URLDownloadDidFailWithError(*this, code);
}

std::uint64_t VXURLDownload::WriteData(std::string_view data, int* error) {
    *error = 0;
    if (!m_file) {
        const bool appending = m_resumeMode && m_destination;
        int result = appending ? 0 : DecideDestinationPath();
        if (result == 0) result = CreateDestinationAndOpenFile();
        if (result != 0) {
            *error = result;
            return 0;
        }
    }
    if (!orvel::writeAll(m_file.get(), data)) {
        *error = KDR_ERROR_CANNOT_WRITE_TO_FILE;
        return 0;
    }
    if (m_fileUnnamed) m_unnamedFileSize += data.size();
    return data.size();
}

int VXURLDownload::DecideDestinationPath() {
    if (m_resumeMode && m_destination) return 0;
    m_resumeMode = false;
    const std::string suggested = m_response ? m_response->suggestedFilename() : SafeFileName("");
    if (m_delegate) m_delegate->URLDownloadDecideDestination(*this, suggested);
    if (!m_destination) m_destination = (fs::path(FallbackFolder()) / suggested).string();
    // A file under the name is replaced, a folder refused, when the file is made: no look first.
    if (m_allowOverwrite) return 0;
    if (!NameTaken(*m_destination)) return 0;
    const fs::path destination(*m_destination);
    const auto [base, extension] = SplitExtension(destination.filename().string());
    for (int n = 1; n <= kMaxNumberedName; ++n) {
        const std::string candidate = (destination.parent_path() / NumberedName(base, extension, n)).string();
        if (!NameTaken(candidate)) {
            m_destination = candidate;
            return 0;
        }
    }
    m_destination.reset();
    return KDR_ERROR_CANNOT_CREATE_FILE;
}

int VXURLDownload::CreateDestinationAndOpenFile() {
    if (m_file) return 0;
    if (!m_destination) return KDR_ERROR_UNSUPPORTED_URL;
    const fs::path destination(*m_destination);
    m_folder = OpenFolder(destination.parent_path().string());
    if (!m_folder) return KDR_ERROR_UNSUPPORTED_URL;
    const int folder = m_folder.get();
    const std::string name = destination.filename().string();
    if (!m_resumeMode) {
        if (name.empty() || name.size() > kMaxFileNameBytes) return KDR_ERROR_CANNOT_CREATE_FILE;
        if (m_unnamedUntilFinished && UnnamedFilesNameable()) {
            m_file.reset(::openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0644));
            m_fileUnnamed = static_cast<bool>(m_file);
            m_unnamedFileSize = 0;
            // A file system without unnamed files makes a named one, as below.
            if (m_file) {
                if (m_delegate) m_delegate->URLDownloadDidCreateDestination(*this, *m_destination);
                return 0;
            }
        }
        // A fresh file of our own: never through a link, never one someone else made meanwhile.
        // What lies under the name already (an old partial file) goes first.
        const auto create = [&] {
            return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        };
        m_file.reset(create());
        if (!m_file && errno == EEXIST) {
            if (IsFolderAt(folder, name)) return KDR_ERROR_CANNOT_CREATE_FILE;
            if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
                return KDR_ERROR_CANNOT_REMOVE_FILE;
            m_file.reset(create());
        }
        if (!m_file) return KDR_ERROR_CANNOT_CREATE_FILE;
        if (m_delegate) m_delegate->URLDownloadDidCreateDestination(*this, *m_destination);
        return 0;
    }
    m_file.reset(::openat(folder, name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!m_file) return errno == ENOENT ? KDR_ERROR_UNSUPPORTED_URL : KDR_ERROR_CANNOT_OPEN_FILE;
    return 0;
}

std::optional<std::uint64_t> VXURLDownload::UnnamedFileSize() const {
    if (!FileIsUnnamed()) return std::nullopt;
    return m_unnamedFileSize;
}

int VXURLDownload::LinkUnnamedFile(int folder, const std::string& name) {
    if (!FileIsUnnamed()) return EBADF;
    if (const int error = LinkByDescriptor(m_file.get(), folder, name); error != 0) return error;
    m_fileUnnamed = false;
    CloseFile();
    return 0;
}

int VXURLDownload::CloseFile() {
    m_fileUnnamed = false;
    if (!m_file) return 0;
    const int result = ::close(m_file.release());
    return result == 0 ? 0 : KDR_ERROR_CANNOT_CLOSE_FILE;
}

int VXURLDownload::DeleteDestinationFile() {
    if (!m_destination || !NameTaken(*m_destination)) return 0;
    return ::unlink(m_destination->c_str()) == 0 ? 0 : KDR_ERROR_CANNOT_REMOVE_FILE;
}

std::uint64_t VXURLDownload::ContentLengthOfDestination() const {
    struct stat st;
    if (!m_destination || ::stat(m_destination->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace kondra
