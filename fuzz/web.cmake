# (web fuzz targets)
