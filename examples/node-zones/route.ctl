; Mail for the other zones goes through the uplink 1:100/0.
routeto 100/0 2:all 3:all
