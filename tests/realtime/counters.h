#pragma once
// Counts every heap request and every mutex lock of the test binary that
// includes it (include it in exactly one source file of the binary: it
// defines the C library's allocation entry points): malloc and its relatives
// are interposed and forwarded to the C library's own entry points,
// operator new/delete are replaced, and pthread_mutex_lock is counted on its
// way to the real one. Counting happens only while a Counting object lives.
//
// The definitions stay in the test's own translation unit, so the compiler
// sees them and keeps an allocation the test makes and frees at once.
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<bool> armed{false};
std::atomic<long> allocations{0};
std::atomic<long> releases{0};
std::atomic<long> locks{0};

void countAllocation() {
  if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
void countRelease(void* p) {
  if (p && armed.load(std::memory_order_relaxed)) releases.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(size_t size) {
  countAllocation();
  return __libc_malloc(size ? size : 1);
}
void* allocateAligned(size_t alignment, size_t size) {
  countAllocation();
  return __libc_memalign(alignment, size ? size : 1);
}
void release(void* p) {
  countRelease(p);
  __libc_free(p);
}

// The C library's lock, found at the first lock (or before main at the
// latest, while nothing is counted), whichever source file's static
// initialisation locks first.
using LockFunction = int (*)(pthread_mutex_t*);
std::atomic<LockFunction> foundLock{nullptr};
LockFunction realLock() {
  LockFunction f = foundLock.load(std::memory_order_relaxed);
  if (!f) {
    f = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    foundLock.store(f, std::memory_order_relaxed);
  }
  return f;
}
[[maybe_unused]] const LockFunction lockFoundBeforeMain = realLock();

// Counts what happens inside its lifetime, from zero.
struct Counting {
  Counting() {
    allocations = 0;
    releases = 0;
    locks = 0;
    armed = true;
  }
  ~Counting() { armed = false; }
};

}  // namespace

extern "C" {
void* malloc(size_t size) {
  countAllocation();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  countAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  countAllocation();
  return __libc_realloc(p, size);
}
void free(void* p) {
  countRelease(p);
  __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
  countAllocation();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  *out = memalign(alignment, size);
  return *out ? 0 : ENOMEM;
}
int pthread_mutex_lock(pthread_mutex_t* m) {
  if (armed.load(std::memory_order_relaxed)) locks.fetch_add(1, std::memory_order_relaxed);
  return realLock()(m);
}
}

void* operator new(size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(size_t size, std::align_val_t a) {
  if (void* p = allocateAligned(static_cast<size_t>(a), size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t a) { return operator new(size, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
