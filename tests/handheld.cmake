# handheld tests
