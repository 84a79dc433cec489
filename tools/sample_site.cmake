# (sample course site)
