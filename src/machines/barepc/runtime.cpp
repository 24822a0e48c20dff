// The freestanding runtime the compiler and the program expect: the C string and memory
// procedures (the compiler emits calls to memcpy and memset of its own accord), the C++
// runtime's few hooks, and the run of the static constructors in .init_array.
#include <cstddef>
#include <cstdint>

#include "machines/barepc/cpu.h"

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    auto* d = static_cast<uint8_t*>(destination);
    const auto* s = static_cast<const uint8_t*>(source);
    for (size_t i = 0; i < count; ++i) {
        d[i] = s[i];
    }
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    auto* d = static_cast<uint8_t*>(destination);
    const auto* s = static_cast<const uint8_t*>(source);
    if (d < s) {
        for (size_t i = 0; i < count; ++i) {
            d[i] = s[i];
        }
    } else {
        for (size_t i = count; i > 0; --i) {
            d[i - 1] = s[i - 1];
        }
    }
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    auto* d = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < count; ++i) {
        d[i] = static_cast<uint8_t>(value);
    }
    return destination;
}

int memcmp(const void* a, const void* b, size_t count) {
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < count; ++i) {
        if (x[i] != y[i]) {
            return x[i] < y[i] ? -1 : 1;
        }
    }
    return 0;
}

size_t strlen(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

// A pure virtual call or a failed guard has no one to report to: stop here.
void __cxa_pure_virtual() {
    barepc::haltForever();
}

int __cxa_atexit(void (*)(void*), void*, void*) {
    return 0;  // the machine never returns to run destructors
}

void* __dso_handle = nullptr;

using Constructor = void (*)();
extern Constructor initArrayStart[];
extern Constructor initArrayEnd[];

}  // extern "C"

namespace barepc {

void runStaticConstructors() {
    for (Constructor* c = initArrayStart; c != initArrayEnd; ++c) {
        (*c)();
    }
}

}  // namespace barepc
