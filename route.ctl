; Route control file of node 100/5: mail archives instead of packets.
hold 100/1 100/2 100/3  ; the mail of 100/1, 2 and 3 goes to 100/1 in one archive, held
  100/4                 ; a continuation line: 100/4's mail joins 100/1's archive too
crash 200/1 200/all     ; net 200's mail goes to 200/1 in an archive sent at once
onehold 300/all         ; every node of net 300 gets an archive of its own, held
