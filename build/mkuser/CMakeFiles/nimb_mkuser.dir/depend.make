# Empty dependencies file for nimb_mkuser.
# This may be replaced when dependencies are built.
