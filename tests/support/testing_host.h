// For the importer's tests: a host that passes everything on to the real
// one, records standard output, and fails the operations a test names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dos/console.h"
#include "host/host.h"
#include "tests/support/passthrough_host.h"

namespace diz::testing {

class RecordingHost : public PassThroughHost {
 public:
  RecordingHost() {
    Install();
    TheConsole().Reset();
  }
  ~RecordingHost() override {
    TheConsole().Reset();
    Uninstall();
  }

  std::string out;               // what reached standard output
  std::string refuse_read_open;  // a path whose open for reading fails with 5
  int rename_result = 0;         // a code other than 0 makes every rename fail
  std::vector<std::string> renames;

  int Open(const std::string& p, OpenMode m, Links l, std::unique_ptr<File>* f) override {
    if (m == OpenMode::kRead && p == refuse_read_open) {
      f->reset();
      return kAccessDenied;
    }
    return real().Open(p, m, l, f);
  }
  int Rename(const std::string& f, const std::string& t) override {
    renames.push_back(f + " -> " + t);
    return rename_result != 0 ? rename_result : real().Rename(f, t);
  }
  int WriteStdout(const char* d, std::size_t n) override {
    out.append(d, n);
    return 0;
  }

  StdoutKind Stdout() override { return StdoutKind::kFile; }
};

}  // namespace diz::testing
