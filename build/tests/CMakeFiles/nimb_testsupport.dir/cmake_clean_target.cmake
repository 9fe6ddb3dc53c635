file(REMOVE_RECURSE
  "libnimb_testsupport.a"
)
