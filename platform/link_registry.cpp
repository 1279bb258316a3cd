// The current serial driver.
#include "platform/serial_driver.h"

namespace host {
namespace {
Link* currentLink = nullptr;  // nullptr means the Linux driver
}

Link& CurrentLink() { return currentLink ? *currentLink : LinuxLink(); }

Link* SetLink(Link* l) {
  Link* p = currentLink;
  currentLink = l;
  return p;
}

}  // namespace host
