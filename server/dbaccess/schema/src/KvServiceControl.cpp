#include "KvServiceControl.h"

#include "KVCORELogSink.h"

namespace {

class UnavailableServiceControl : public KvServiceControl {
 public:
  bool SetRestartOnFailure(const std::string& service, unsigned) override {
    KvLogLine("The service control manager is not available; the failure actions of service " + service +
              " were not set.");
    return false;
  }
};

std::unique_ptr<KvServiceControl>& Installed() {
  static std::unique_ptr<KvServiceControl> control = std::make_unique<UnavailableServiceControl>();
  return control;
}

}  // namespace

KvServiceControl& KvGetServiceControl() { return *Installed(); }

std::unique_ptr<KvServiceControl> KvSetServiceControl(std::unique_ptr<KvServiceControl> control) {
  if (!control) control = std::make_unique<UnavailableServiceControl>();
  Installed().swap(control);
  return control;
}

bool SetServiceRestartOnFailure(const std::string& service) {
  return KvGetServiceControl().SetRestartOnFailure(service, 60000);
}
