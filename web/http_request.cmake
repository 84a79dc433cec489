# (filled in by the HTTP request)
