// A byte of emulated memory that two threads use at once (the BIOS keyboard buffer's head and
// tail, the tick count, the keyboard flags), read and written whole with the order asked for.
// The standard's reference does it where the library has one; elsewhere (the browser build's
// library) the compiler's atomic built-ins do the same.
#pragma once

#include <atomic>
#include <cstdint>

#if defined(__cpp_lib_atomic_ref)
using shared_byte = std::atomic_ref<uint8_t>;
#else
class shared_byte {
   public:
    explicit shared_byte(uint8_t& byte) : byte_(&byte) {}

    uint8_t load(std::memory_order order = std::memory_order_seq_cst) const {
        return __atomic_load_n(byte_, static_cast<int>(order));
    }
    void store(uint8_t value, std::memory_order order = std::memory_order_seq_cst) const {
        __atomic_store_n(byte_, value, static_cast<int>(order));
    }

   private:
    uint8_t* byte_;
};
#endif
