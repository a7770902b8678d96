[playlist]
File1 = file://localhost/a%2Fb.mp3 
File2=file://host/x
File3=
File4=C:/x
