#include "platform/smb_thread_support.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <new>

namespace velunor::platform {

namespace {

// The function table of libsamba-util's smb_thread_set_functions(), in its order.
struct SmbThreadFunctions {
    int (*createMutex)(const char* name, void** lock, const char* location);
    void (*destroyMutex)(void* lock, const char* location);
    int (*lockMutex)(void* lock, int lockType, const char* location);
    int (*createTls)(const char* name, void** key, const char* location);
    void (*destroyTls)(void** key, const char* location);
    int (*setTls)(void* key, const void* value, const char* location);
    void* (*getTls)(void* key, const char* location);
};

constexpr int kUnlock = 2;

int CreateMutex(const char*, void** lock, const char*) {
    auto* mutex = new (std::nothrow) pthread_mutex_t;
    if (!mutex) return ENOMEM;
    if (int rc = pthread_mutex_init(mutex, nullptr); rc != 0) {
        delete mutex;
        return rc;
    }
    *lock = mutex;
    return 0;
}

void DestroyMutex(void* lock, const char*) {
    auto* mutex = static_cast<pthread_mutex_t*>(lock);
    if (!mutex) return;
    pthread_mutex_destroy(mutex);
    delete mutex;
}

int LockMutex(void* lock, int lockType, const char*) {
    auto* mutex = static_cast<pthread_mutex_t*>(lock);
    return lockType == kUnlock ? pthread_mutex_unlock(mutex) : pthread_mutex_lock(mutex);
}

int CreateTls(const char*, void** key, const char*) {
    auto* tls = new (std::nothrow) pthread_key_t;
    if (!tls) return ENOMEM;
    if (int rc = pthread_key_create(tls, nullptr); rc != 0) {
        delete tls;
        return rc;
    }
    *key = tls;
    return 0;
}

void DestroyTls(void** key, const char*) {
    auto* tls = static_cast<pthread_key_t*>(*key);
    if (!tls) return;
    pthread_key_delete(*tls);
    delete tls;
    *key = nullptr;
}

int SetTls(void* key, const void* value, const char*) {
    if (!key) return EINVAL;
    return pthread_setspecific(*static_cast<pthread_key_t*>(key), value);
}

// Samba asks for its stack-frame slot before it has created the key.
void* GetTls(void* key, const char*) {
    if (!key) return nullptr;
    return pthread_getspecific(*static_cast<pthread_key_t*>(key));
}

const SmbThreadFunctions kFunctions = {CreateMutex, DestroyMutex, LockMutex, CreateTls,
                                       DestroyTls,  SetTls,       GetTls};

bool Install() {
    using SetFunctions = int (*)(const SmbThreadFunctions*);
    auto set = reinterpret_cast<SetFunctions>(dlsym(RTLD_DEFAULT, "smb_thread_set_functions"));
    return set != nullptr && set(&kFunctions) == 0;
}

}  // namespace

bool InstallSmbThreadFunctions() {
    static const bool installed = Install();
    return installed;
}

}  // namespace velunor::platform
