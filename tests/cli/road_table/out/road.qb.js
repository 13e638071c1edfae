/* JavaScript version of QUORBEL file. Created with Quorjet.exe from Velmora (Orrikan). */ 
var VAR = new Array(10); 
function QBVAR(n,v,c,d,e) {this.NAME=n; this.VALUES=v; this.CODES=c; this.DOMAIN=d; this.ELIMINATION=e; } 
for (i=0;i<10;i++) { VAR[i] = new QBVAR('','','','',''); } 
/***************************************************************/ 
CHARSET="ANSI";
LAST_UPDATE="2001";
DECIMALS="0";
VAR[0].NAME="region";
VAR[1].NAME="sex";
VAR[0].VALUES=["North","South"];
VAR[1].VALUES=["men","women"];
VAR[0].CODES=["01","02"];
VAR[1].ELIMINATION="YES";
NOTE="first part "
+"second part";
TIMEVAL='"2000","2001"';
NVAR=2;
DATA=[
10,20
,30,40
];
