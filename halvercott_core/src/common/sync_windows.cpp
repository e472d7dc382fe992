/*
 * Implements NativeSharedMutex on Windows' SRWLOCK: the lock lives in the object's own state_
 * field, whose address goes to each system call.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "common/sync.hpp"

namespace halvercott::internal {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK is one pointer");

namespace {
// Takes the pointer by reference because the field itself is the lock; a copy would be another
// lock.
PSRWLOCK srw(void*& state) { return reinterpret_cast<PSRWLOCK>(&state); }
}  // namespace

void NativeSharedMutex::lock() { AcquireSRWLockExclusive(srw(state_)); }
bool NativeSharedMutex::try_lock() { return TryAcquireSRWLockExclusive(srw(state_)) != 0; }
void NativeSharedMutex::unlock() { ReleaseSRWLockExclusive(srw(state_)); }
void NativeSharedMutex::lock_shared() { AcquireSRWLockShared(srw(state_)); }
bool NativeSharedMutex::try_lock_shared() { return TryAcquireSRWLockShared(srw(state_)) != 0; }
void NativeSharedMutex::unlock_shared() { ReleaseSRWLockShared(srw(state_)); }

}  // namespace halvercott::internal
