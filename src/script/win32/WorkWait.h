// How a command waits for work it started on a worker thread (the installer,
// extractions, downloads, program runs, plug-in calls, searches): with the busy
// flag held, so that the shown dialog refreshes itself from the thread variables
// once a second and publishes a confirmed cancel into "VOXL_thCancelled", which
// is how the worker learns of it.
//
//   TWorkerThread worker([&] { result = Work(); });
//   WaitForWork(worker, Variables().Silent());
#pragma once
#include <functional>

#include "common/win32/WorkerThread.h"

namespace tarn {

// Waits until the worker ends, dispatching window messages (blocked on the
// thread in silent mode, or once WM_QUIT arrived). `onCancel`, when given, runs
// once as soon as the user confirmed a cancel (CancelRequested() is -1): it may
// ask the worker to stop, but the wait goes on until the worker has ended.
// Raises the worker's exception.
void WaitForWork(TWorkerThread& worker, bool silent, const std::function<void()>& onCancel = {});

}  // namespace tarn
