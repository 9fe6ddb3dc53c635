# Empty dependencies file for nimb_common.
# This may be replaced when dependencies are built.
