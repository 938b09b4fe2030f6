#include "platform/checked_operation.h"

#include <new>
#include <string>
#include <utility>

namespace mv {

void EndCheckedOperation(uint16_t error, FailurePlace place, CheckedSubject subject) {
  if (error == dos_error::kUserBreak) EndByBreak();
  FailureSubject named;
  try {
    named = FailureSubject{subject.kind, std::string(subject.text)};
  } catch (const std::bad_alloc&) {
    // No memory for the name: the failure is still reported, without it.
  }
  throw RunEnd{error, place, true, std::move(named)};
}

}  // namespace mv
