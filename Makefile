# make        - build into build/; installs nothing
# make deps   - install the Debian packages that are missing (apt-get, with
#               sudo when not root)
# make demo   - deps, build, run the tools on examples/area
# make test   - deps, then every test (CTest) on three builds: build/, an
#               AddressSanitizer and UBSan build, and the build the Debian
#               package is made from (shared libarchive), whose tests also
#               install the package into a scratch root and run lintian
# make deb    - build diztools_VERSION_ARCH.deb in build-deb/ (installs nothing)
# make bench  - deps, build, the benchmarks

BUILD     ?= build
DEB_BUILD ?= $(BUILD)-deb
MAKEFLAGS += --no-print-directory
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

# Debian packages, by what needs them. make deps installs them all.
# Building (dpkg-dev and file: dpkg-shlibdeps for the package's Depends).
BUILD_PACKAGES   = cmake g++ make pkg-config libgtest-dev libarchive-dev liblhasa-dev nlohmann-json3-dev \
                   zlib1g-dev dpkg-dev file
# The unarchivers' back ends, which the programs run: the package
# recommends them.
BACKEND_PACKAGES = unzip 7zip nomarch unar unace
# Only the tests: archivers that make fixtures, the manual pages' check,
# and lintian for the package.
TEST_PACKAGES    = zip arj arc groff-base lintian
BENCH_PACKAGES   = hyperfine
PACKAGES = $(BUILD_PACKAGES) $(BACKEND_PACKAGES) $(TEST_PACKAGES) $(BENCH_PACKAGES)

# The package's build: installed under /usr, with the distribution's
# hardening flags.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
DEB_ARGS  = -DCMAKE_INSTALL_PREFIX=/usr -DDIZ_PACKAGE_TEST=ON \
            -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CXXFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
            -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"

# configure and build: $(call cmake_build,DIR,ARGS)
cmake_build = cmake -S . -B $(1) $(2) && cmake --build $(1) -j $(JOBS)

.PHONY: all deps build test demo deb bench clean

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

build:
	$(call cmake_build,$(BUILD),$(CMAKE_ARGS))

deb:
	$(call cmake_build,$(DEB_BUILD),$(DEB_ARGS) $(CMAKE_ARGS))
	cd $(DEB_BUILD) && cpack -G DEB

test: deps
	$(call cmake_build,$(BUILD),$(CMAKE_ARGS))
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(call cmake_build,$(BUILD)-asan,-DDIZ_SANITIZE=ON $(CMAKE_ARGS))
	ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS)
	$(call cmake_build,$(DEB_BUILD),$(DEB_ARGS) $(CMAKE_ARGS))
	ctest --test-dir $(DEB_BUILD) --output-on-failure -j $(JOBS)

demo: deps
	$(MAKE) build
	@sh examples/demo.sh $(BUILD)

bench: deps
	$(MAKE) build
	@sh bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(DEB_BUILD)
