#pragma once
// The operating system's service control, as far as the server programs use
// it. This system's platform has no service control manager: the built-in
// control reports it as not available.
#include <memory>
#include <string>

class KvServiceControl {
 public:
  virtual ~KvServiceControl() = default;
  // Sets the service's failure actions: reset period 0, no reboot message, no
  // command, one action: restart after delayMilliseconds. False when the
  // manager or the service cannot be opened or the change fails.
  virtual bool SetRestartOnFailure(const std::string& service, unsigned delayMilliseconds) = 0;
};

// The process-wide control; the built-in one when none was installed.
KvServiceControl& KvGetServiceControl();
// Installs a control (null: the built-in one again); returns the previous one.
std::unique_ptr<KvServiceControl> KvSetServiceControl(std::unique_ptr<KvServiceControl> control);

// Restart after 60 seconds when the service fails; whether that was set.
bool SetServiceRestartOnFailure(const std::string& service);
