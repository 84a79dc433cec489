# (text benchmarks)
