/*
 * A KeptHandle returns its slot to the owner when destroyed or when it takes a different one.
 */
#include "render/DrawingPrimitives.h"

KeptHandle::~KeptHandle() {
  if (mOwner != nullptr) mOwner->Release(*this);
}

void KeptHandle::Hold(DrawingPrimitives& owner, int slot) {
  if (mOwner != nullptr && (mOwner != &owner || mSlot != slot)) mOwner->Release(*this);
  mOwner = &owner;
  mSlot = slot;
}
