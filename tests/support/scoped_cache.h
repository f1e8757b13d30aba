// For tests: a directory cache that is the active one for the test's
// scope, as a program's run makes its own.
#pragma once

#include "dos/directory_cache.h"

namespace diz::testing {

class ScopedDirectoryCache {
 public:
  ScopedDirectoryCache() : outer_(ActiveDirectoryCache()) { SetActiveDirectoryCache(&cache_); }
  ~ScopedDirectoryCache() { SetActiveDirectoryCache(outer_); }
  ScopedDirectoryCache(const ScopedDirectoryCache&) = delete;
  ScopedDirectoryCache& operator=(const ScopedDirectoryCache&) = delete;
  DirectoryCache* get() { return &cache_; }

 private:
  DirectoryCache* outer_;
  DirectoryCache cache_;
};

}  // namespace diz::testing
