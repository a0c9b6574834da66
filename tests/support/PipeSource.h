// A source file that arrives through a named pipe of one instance, as slowly
// as the test lets it: a read waits until the test has sent the bytes, the
// way a slow medium makes it wait, and the file's size cannot be read.
//
//   PipeSource pipe("\\\\.\\pipe\\velmora-copy-x");
//   (the code under test opens pipe.path() on another thread)
//   pipe.waitForReader();
//   pipe.send(bytes);
//   pipe.waitUntilRead();   // the reader has taken every byte
//   pipe.close();           // the reader sees the end of the file
#pragma once

#include <windows.h>
#include <string>

class PipeSource {
public:
    explicit PipeSource(const std::string& path);
    // Ends the file; bytes the reader has not taken by then are lost.
    ~PipeSource();
    PipeSource(const PipeSource&) = delete;
    PipeSource& operator=(const PipeSource&) = delete;

    const std::string& path() const { return path_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool waitForReader();
    // Returns once the pipe holds the bytes. The pipe holds four copy chunks
    // without a reader, so a send need not wait for a reader that has stopped.
    bool send(const std::string& bytes);
    // Waits until the reader has taken every byte sent so far.
    bool waitUntilRead();
    void close();

private:
    std::string path_;
    HANDLE handle_;
};
