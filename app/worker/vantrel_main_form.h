// The part of the main window the worker knows: its reference to the
// running worker. The window derives from it; the reference is read and
// written only in the user-interface thread.
#pragma once

namespace vantrel {

class TProcessPDFThread;

class TVantrelMainForm {
 public:
  void ResetWorkerRef() { Thread = nullptr; }

  // The running worker, or null; while set, "Start" stays disabled.
  TProcessPDFThread* Thread = nullptr;
};

}  // namespace vantrel
