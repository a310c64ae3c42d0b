// Downloads the body of one request straight into a file: decides the destination (asking the
// delegate, with numbered free names), writes a fresh file or appends to a partial one, and
// reports each step to its delegate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "HttpConnection.h"
#include "orvel/run_loop.h"
#include "orvel/unique_fd.h"

namespace kondra {

class VXURLDownload;

// Every message is optional: the defaults do nothing (and let a request go unchanged).
class VXURLDownloadDelegate {
public:
    virtual void URLDownloadDidBegin(VXURLDownload&) {}
    // Nothing refuses the request.
    virtual std::optional<HttpRequest> URLDownloadWillSendRequest(VXURLDownload&, HttpRequest request,
                                                                  const HttpResponse* /*redirect*/) {
        return request;
    }
    virtual void URLDownloadDidReceiveResponse(VXURLDownload&, const HttpResponse&) {}
    virtual void URLDownloadWillResumeWithResponse(VXURLDownload&, const HttpResponse&,
                                                   std::uint64_t /*fromByte*/) {}
    // Answers through SetDestination.
    virtual void URLDownloadDecideDestination(VXURLDownload&, const std::string& /*suggestedFilename*/) {}
    virtual void URLDownloadDidCreateDestination(VXURLDownload&, const std::string& /*path*/) {}
    virtual void URLDownloadDidReceiveDataOfLength(VXURLDownload&, std::uint64_t /*length*/) {}
    virtual void URLDownloadDidFinish(VXURLDownload&) {}
    virtual void URLDownloadDidFailWithError(VXURLDownload&, int /*code*/) {}

protected:
    ~VXURLDownloadDelegate() = default;
};

class VXURLDownload final : private HttpConnectionClient {
public:
    // Starts loading on `loop` (the calling thread's), then tells the delegate it began.
    VXURLDownload(orvel::RunLoop& loop, HttpRequest request, VXURLDownloadDelegate* delegate);
    // Forgets the delegate, then cancels.
    ~VXURLDownload();
    VXURLDownload(const VXURLDownload&) = delete;
    VXURLDownload& operator=(const VXURLDownload&) = delete;

    // Stops loading, closes the file and deletes it when told to delete on failure.
    void Cancel();
    void ForgetDelegate() { m_delegate = nullptr; }

    void SetDestination(std::optional<std::string> path, bool allowOverwrite);
    const std::optional<std::string>& Destination() const { return m_destination; }
    const HttpRequest& Request() const { return m_request; }
    void SetDeletesFileUponFailure(bool deletes) { m_deletesFileUponFailure = deletes; }
    bool DeletesFileUponFailure() const { return m_deletesFileUponFailure; }
    void SetResumeMode(bool resume) { m_resumeMode = resume; }
    bool ResumeMode() const { return m_resumeMode; }
    // The last failure came from the request's deadline (not from the idle limit).
    bool DeadlinePassed() const { return m_deadlinePassed; }
    // The folder the file was made or opened in (-1 before that), open for the mover of the file.
    int DestinationFolder() const { return m_folder ? m_folder.get() : -1; }
    // A fresh file (not resumed) is made without a name where the system allows it, and stays open
    // past the finish: nothing half-written ever has a name, and the delegate names the finished
    // file once, with LinkUnnamedFile, instead of moving it from a temporary name.
    void SetUnnamedUntilFinished(bool unnamed) { m_unnamedUntilFinished = unnamed; }
    // The finished file has no name yet: its size, and its name given in `folder` (0, or the errno
    // of the failed link: EEXIST when something lies under the name).
    bool FileIsUnnamed() const { return m_fileUnnamed && m_file; }
    std::optional<std::uint64_t> UnnamedFileSize() const;
    int LinkUnnamedFile(int folder, const std::string& name);

private:
    std::optional<HttpRequest> willSendRequest(HttpRequest request, const HttpResponse* redirect) override;
    void didReceiveResponse(const HttpResponse& response) override;
    void didReceiveData(std::string_view data) override;
    void didFinishLoading() override;
    void didFail(int code) override;

    int DecideDestinationPath();
    int CreateDestinationAndOpenFile();
    int CloseFile();
    int DeleteDestinationFile();
    std::uint64_t ContentLengthOfDestination() const;
    std::uint64_t WriteData(std::string_view data, int* error);
    void FailAfterCancel(int code);

    VXURLDownloadDelegate* m_delegate;
    std::shared_ptr<HttpConnection> m_connection;
    HttpRequest m_request;
    std::optional<HttpResponse> m_response;
    std::optional<std::string> m_destination;
    bool m_allowOverwrite = false;
    bool m_deletesFileUponFailure = false;
    bool m_resumeMode = false;
    bool m_deadlinePassed = false;
    bool m_unnamedUntilFinished = false;
    bool m_fileUnnamed = false;  // m_file was made without a name
    // What was written to the unnamed file: it has no name, so nobody else writes it.
    std::uint64_t m_unnamedFileSize = 0;
    orvel::UniqueFd m_file;
    orvel::UniqueFd m_folder;
};

}  // namespace kondra
