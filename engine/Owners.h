// Owners of the system's handles. Each closes what it holds once, on every
// way out of the scope that holds it, so that no early return can leak a
// handle and none is closed twice. They cannot be copied: a copy would close
// the same handle a second time.
#pragma once

#include <windows.h>
#include <objbase.h>

// One handle of the kind Kind describes: its type, the value that stands for
// none, and the call that closes it.
template <typename Kind>
class Owner {
public:
    typedef typename Kind::Handle Handle;

    Owner() : handle(Kind::none()) {}
    explicit Owner(Handle owned) : handle(owned) {}
    ~Owner() { reset(); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    Handle get() const { return handle; }
    bool valid() const { return handle != Kind::none(); }
    // Closes the handle held, if any, and holds owned instead.
    void reset(Handle owned = Kind::none())
    {
        if (valid())
            Kind::close(handle);
        handle = owned;
    }
    // Gives the handle up to the caller, who closes it; holds none then.
    Handle release()
    {
        Handle given = handle;
        handle = Kind::none();
        return given;
    }

private:
    Handle handle;
};

// CreateFile reports failure with INVALID_HANDLE_VALUE, not with null.
struct FileHandleKind {
    typedef HANDLE Handle;
    static Handle none() { return INVALID_HANDLE_VALUE; }
    static void close(Handle handle) { CloseHandle(handle); }
};
typedef Owner<FileHandleKind> FileHandle;

// Threads, mutexes and events: their creation reports failure with null.
struct KernelHandleKind {
    typedef HANDLE Handle;
    static Handle none() { return nullptr; }
    static void close(Handle handle) { CloseHandle(handle); }
};
typedef Owner<KernelHandleKind> KernelHandle;

struct FindHandleKind {
    typedef HANDLE Handle;
    static Handle none() { return INVALID_HANDLE_VALUE; }
    static void close(Handle handle) { FindClose(handle); }
};
typedef Owner<FindHandleKind> FindHandle;

struct RegistryKeyKind {
    typedef HKEY Handle;
    static Handle none() { return nullptr; }
    static void close(Handle key) { RegCloseKey(key); }
};
typedef Owner<RegistryKeyKind> RegistryKey;

template <typename Object>
struct GdiObjectKind {
    typedef Object Handle;
    static Handle none() { return nullptr; }
    static void close(Handle object) { DeleteObject(object); }
};
template <typename Object>
using GdiObject = Owner<GdiObjectKind<Object>>;

// A block the system hands out from the COM task allocator, such as the
// shell's item identifier lists.
template <typename Block>
struct TaskMemoryKind {
    typedef Block* Handle;
    static Handle none() { return nullptr; }
    static void close(Handle block) { CoTaskMemFree(block); }
};
template <typename Block>
using TaskMemory = Owner<TaskMemoryKind<Block>>;

// One reference to a COM object.
template <typename Interface>
class ComPtr {
public:
    ComPtr() : pointer(nullptr) {}
    ~ComPtr()
    {
        if (pointer)
            pointer->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    Interface* operator->() const { return pointer; }
    bool valid() const { return pointer != nullptr; }
    // Where a creating call puts the reference it hands out; only for an
    // empty owner, whose reference it would otherwise overwrite.
    Interface** put() { return &pointer; }

private:
    Interface* pointer;
};

// The calling thread's COM apartment for the life of the guard. CoInitialize
// counts: S_OK and S_FALSE each take one CoUninitialize. A thread already in
// a multithreaded apartment refuses the single-threaded one
// (RPC_E_CHANGED_MODE) and keeps using COM through the apartment it is in;
// that entry was not ours, and uninitialising it would take the thread out
// of the apartment its own code entered.
class ComApartment {
public:
    ComApartment() : result(CoInitialize(nullptr)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(result))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // False when COM could not be set up on the thread at all.
    bool usable() const
    {
        return result != E_UNEXPECTED && result != E_OUTOFMEMORY && result != E_INVALIDARG;
    }

private:
    HRESULT result;
};
