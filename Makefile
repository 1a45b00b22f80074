.PHONY: build run test bench format
build:
	scripts/build.sh
run:
	scripts/run.sh
test:
	scripts/test.sh
bench:
	scripts/bench.sh
format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
