// replaced by the start-up sources
