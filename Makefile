# Two entry points: `make run` builds the game and starts it on the sample data in a window;
# `make test` builds the sanitizer configuration (the benchmark program too, so that it
# always compiles, though it is not run) and runs every test.
JOBS ?= $(shell nproc)

.PHONY: run test deps release sample tsan clean launcher

deps:
	./scripts/install-deps

release: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF
	cmake --build build -j $(JOBS)

# The install folder also holds the game and its map (links to the build's), where the
# launcher looks for the program and a crash report finds the map.
sample: release
	./build/vq_sample build/sample
	ln -sfn ../VoskQuorvan build/sample/VoskQuorvan
	ln -sfn ../vmap.map build/sample/vmap.map

# A normal close ends the game with exit code 1 after "OK. Bye!", which start-game takes as
# success; a fatal data error also ends with 1, and stays a failure.
run: sample
	./scripts/start-game build/sample ../VoskQuorvan

# The launcher over the sample's settings: "Start game" starts the sample game in its folder,
# in a window while "Run In Window" is ticked.
launcher: sample
	./build/Fennick

test: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=ON -DVQ_BENCH=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)
	$(MAKE) tsan

# The tests that run real threads (timer slots, the game ticks, the auto-increment variable,
# the about box's scroller against its window loop), under ThreadSanitizer.
tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVQ_TSAN=ON
	cmake --build build-tsan -j $(JOBS) --target platform_tests script_tests ui_tests
	cd build-tsan && ctest --output-on-failure -R 'RealTimers|FromAnotherThread|OnTheirOwnThread'

clean:
	rm -rf build build-asan build-tsan
