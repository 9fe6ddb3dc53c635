file(REMOVE_RECURSE
  "libnimb_mkuser.a"
)
