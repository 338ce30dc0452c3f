/*
 * Forwards lock and unlock to a VQ_Lock_Adapter over VQ_Mutex, owned through a unique pointer.
 */
#include "utility/Mutex.h"

#include "utility/VQ_Lock_Adapter.h"
#include "utility/VQ_Mutex.h"

namespace vq {

Mutex::Mutex() : adapter_(std::make_unique<VQ_Lock_Adapter<VQ_Mutex>>()) {}

Mutex::~Mutex() = default;

void Mutex::lock() { adapter_->lock(); }

void Mutex::unlock() { adapter_->unlock(); }

}  // namespace vq
