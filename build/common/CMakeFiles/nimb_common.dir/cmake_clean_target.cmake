file(REMOVE_RECURSE
  "libnimb_common.a"
)
