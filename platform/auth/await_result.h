#pragma once

#include <exception>
#include <future>
#include <memory>
#include <string>

#include "platform/auth/auth_service.h"

namespace kalimba::auth {

// The outcome of a finished call: its value, or its failure rethrown (a cancellation is a
// network failure).
template <class T> T resultOf(const OperationPtr<T>& op) {
  if (op->state() == OperationState::Succeeded)
    return op->result();
  if (op->state() == OperationState::Failed) {
    // The service's exception object is shared with its worker, which may free it as soon as this
    // thread lets go of the operation: the caller gets a copy of its own, made while `op` holds it.
    try {
      std::rethrow_exception(op->error());
    } catch (const AuthError& e) {
      throw AuthError(e.code(), e.what());
    }
  }
  throw AuthError(kNetworkFailure, "the call was cancelled");
}

// The outcome of a service call, waited for on the calling thread (never the main thread: the
// sync passes' own).
template <class T> void waitFor(const OperationPtr<T>& op) {
  auto done = std::make_shared<std::promise<void>>();
  auto ready = done->get_future();
  op->then([done](const Operation<T>&) { done->set_value(); });
  ready.wait();
}

template <class T> T awaitResult(const OperationPtr<T>& op) {
  waitFor(op);
  return resultOf(op);
}

} // namespace kalimba::auth
