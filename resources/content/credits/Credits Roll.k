clear
background_shader
@resolution = 576.
xform
@root    = root
{
	fbox 200. -200. -300. 300.
	$FONT1   = font size=48.
	$FONT2   = font size=36.
	field (fbox 200. -200. -300. 300.) @noval font=$FONT1 horizontal=center vertical=center \
	baseline=@noval tablist=@noval button_info=@noval
	{
		$LOOK1   = look (face (rgb 70. 88. 100.)) (shadow (rgb 0. 0. 0. 65.) distance=5. import=face)
		letter T $FONT1 $LOOK1
		letter i $FONT1 $LOOK1
		letter t $FONT1 $LOOK1
		letter l $FONT1 $LOOK1
		letter e $FONT1 $LOOK1
		newline $FONT1 $LOOK1
		$LOOK2   = look (face (rgb 98. 98. 98.)) (edge (rgb 12. 12. 12.) type=outer size=2.)
		letter N $FONT2 $LOOK2
		letter a $FONT2 $LOOK2
		letter m $FONT2 $LOOK2
		letter e $FONT2 $LOOK2
		newline $FONT2 $LOOK2
	}
}
