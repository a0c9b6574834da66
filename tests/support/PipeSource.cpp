/*
 * Owns the server end of a one-instance, outbound, byte-mode named pipe whose buffers hold four
 * copy chunks; close marks the handle invalid, so the destructor's second close does nothing.
 */
#include "PipeSource.h"
#include "Copy.h"

PipeSource::PipeSource(const std::string& path)
    : path_(path),
      handle_(CreateNamedPipeA(path.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                               CopyBuffer::kSize * 4, CopyBuffer::kSize * 4, 0, nullptr))
{
}

PipeSource::~PipeSource()
{
    close();
}

bool PipeSource::waitForReader()
{
    // ERROR_PIPE_CONNECTED means the reader opened the pipe before this call, which counts as
    // connected.
    return ConnectNamedPipe(handle_, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
}

bool PipeSource::send(const std::string& bytes)
{
    DWORD written = 0;
    return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool PipeSource::waitUntilRead()
{
    return FlushFileBuffers(handle_) != FALSE;
}

void PipeSource::close()
{
    if (valid())
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}
