# (http benchmarks)
