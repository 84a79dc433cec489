# (app benchmarks)
