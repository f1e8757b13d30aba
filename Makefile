# make demo  - install what is missing, build, run the tools on examples/area
# make test  - install what is missing, build, run every test (CTest), then
#              the same tests once more on a build with AddressSanitizer
#              and UBSan

BUILD     ?= build
MAKEFLAGS += --no-print-directory
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

# Debian packages the build, the tests and the unarchiver back ends need.
BUILD_PACKAGES = cmake g++ make pkg-config libgtest-dev libarchive-dev nettle-dev libacl1-dev liblzma-dev libzstd-dev liblz4-dev libbz2-dev libxml2-dev zlib1g-dev
TOOL_PACKAGES  = zip unzip 7zip lhasa nomarch unar unace arj arc hyperfine
PACKAGES       = $(BUILD_PACKAGES) $(TOOL_PACKAGES)

.PHONY: all deps build test demo bench clean

all: build

# Installs only the packages that are missing, so a prepared machine
# runs no apt-get at all.
deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(BUILD)-asan -DDIZ_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(BUILD)-asan -j $(JOBS)
	ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS)

demo: build
	@sh examples/demo.sh $(BUILD)

bench: build
	@sh bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan
