# (text fuzz targets)
