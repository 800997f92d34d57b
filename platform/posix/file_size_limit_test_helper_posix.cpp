#include <signal.h>
#include <sys/resource.h>

#include <stdexcept>

#include "platform/file_size_limit_test_helper.h"

namespace tarnex::platform {

bool FileSizeLimit::Supported() { return true; }

FileSizeLimit::FileSizeLimit(std::int64_t bytes) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("getrlimit failed");
  previous_ = static_cast<std::int64_t>(limit.rlim_cur);
  // Ignored, the signal lets the write fail with EFBIG instead of ending
  // the process; children inherit both.
  previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(previous_);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, previousHandler_);
}

}  // namespace tarnex::platform
